* ORDERS7.PRG -- disks below their normal stock get an order to fill up
ERASE
USE STOCK
REPLACE ALL ORDER WITH NORM:STK - OPEN:INV, CHANGE1 WITH T, DAYCH1 WITH today;
  FOR OPEN:INV < NORM:STK
COUNT FOR CHANGE1 TO disks
SUM ORDER, OPEN:INV TO units, onhand
GO TOP
LOCATE FOR ORDER > 0
? "First to order: disk", DISK, TRIM(LINE1)
? STR(disks,3) + " disks to order, " + STR(units,5) + " copies;", onhand, "on hand"
USE SIG-M INDEX ORDERS
WAIT
RETURN

* ORDERS.PRG -- order desk: customers, back orders, shipping, stock
SET TALK OFF
SET BELL OFF
STORE DATE() TO today
USE SIG-M INDEX ORDERS
DO WHILE T
  ERASE
  @ 1,28 SAY "O R D E R   D E S K"
  @ 2,28 SAY today
  @ 4,20 SAY "1 - Orders of a customer"
  @ 5,20 SAY "2 - Back orders"
  @ 6,20 SAY "3 - Totals by state"
  @ 7,20 SAY "4 - Ship an order"
  @ 8,20 SAY "5 - Print the order list"
  @ 9,20 SAY "6 - Remove small finished orders"
  @ 10,20 SAY "7 - Restock the disks"
  @ 11,20 SAY "Q - Quit"
  @ 13,20 SAY "Choice ? "
  WAIT TO choice
  STORE !(choice) TO choice
  IF choice = "Q"
    USE
    QUIT
  ENDIF
  IF choice < "1" .OR. choice > "7"
    LOOP
  ENDIF
  STORE "ORDERS" + choice TO module
  DO &module
ENDDO

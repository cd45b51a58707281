* ORDERS2.PRG -- the back orders, found with LOCATE and CONTINUE
ERASE
? "Back orders"
STORE 0 TO count
LOCATE FOR BACK = "Y"
DO WHILE .NOT. EOF
  STORE count + 1 TO count
  ? ORDER, $(LNAME,1,12), STATE, BO:SHIP, REM1
  CONTINUE
ENDDO
? STR(count,3) + " back orders"
WAIT
RETURN

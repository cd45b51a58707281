* ORDERS3.PRG -- totals by state into STATES.DBF, through a sorted copy
ERASE
SORT ON STATE TO BYSTATE
USE BYSTATE
TOTAL ON STATE TO STATES
USE STATES
? "State   Amount"
DO WHILE .NOT. EOF
  ? STATE, "  ", STR(AMT,9,2)
  SKIP
ENDDO
USE SIG-M INDEX ORDERS
SUM AMT TO all
COUNT FOR COMP = "Y" TO finished
? "All orders", STR(all,9,2), "of which", finished, "finished"
WAIT
RETURN

* TOTALS.PRG -- each member in name order with the gifts of the envelope
ERASE
GO TOP
DO WHILE .NOT. EOF
  STORE ENV:NO TO envno
  STORE 0 TO total
  STORE 0 TO gifts
  SELECT SECONDARY
  STORE STR(envno,3) TO key
  FIND &key
  DO WHILE ENV:NO = envno .AND. .NOT. EOF
    STORE total + AMOUNT TO total
    STORE gifts + 1 TO gifts
    SKIP
  ENDDO
  SELECT PRIMARY
  ? $(LAST:NAME,1,12) + $(FIRST:NAME,1,10) + STR(envno,4) + STR(gifts,3) + STR(total,9,2)
  SKIP
ENDDO
WAIT
RETURN

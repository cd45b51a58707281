* GIVE.PRG -- a gift by envelope number, added to the member's total
ERASE
STORE 0 TO envno
STORE 0.00 TO gift
STORE "Envelope       " TO kind
@ 2,0 SAY "Envelope number" GET envno PICTURE "999"
@ 3,0 SAY "Amount         " GET gift PICTURE "9999.99"
@ 4,0 SAY "Kind of gift   " GET kind
READ
SET INDEX TO CENV, NAME
STORE STR(envno,3) TO key
FIND &key
IF EOF
  @ 6,0 SAY "No envelope " + STR(envno,3)
ELSE
  SELECT SECONDARY
  APPEND BLANK
  REPLACE ENV:NO WITH envno, AMOUNT WITH gift, DONATION WITH kind, DATE WITH DATE()
  SELECT PRIMARY
  REPLACE DONATIONS WITH DONATIONS + S.AMOUNT
  @ 6,0 SAY TRIM(FIRST:NAME) + " " + TRIM(LAST:NAME) + " now " + STR(DONATIONS,8,2)
ENDIF
SET INDEX TO NAME, CENV
WAIT
RETURN

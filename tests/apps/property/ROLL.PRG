* ROLL.PRG -- the rent roll: units let by type, the month's rent and
* what is owing, the type's condition built as text and used by macro
ERASE
STORE 2 TO ROW
STORE "RPC" TO TYPES
STORE 1 TO I
DO WHILE I <= LEN(TYPES)
  STORE "TTYPE = '" + $(TYPES,I,1) + "'" TO COND
  COUNT FOR &COND TO NUNITS
  SUM TRENT, TRENTD TO MRENT, MOWING FOR &COND
  @ ROW,5 SAY $(TYPES,I,1) + STR(NUNITS,4)
  @ ROW,12 SAY MRENT PICTURE "99,999.99"
  @ ROW,24 SAY MOWING PICTURE "99,999.99"
  STORE ROW + 1 TO ROW
  STORE I + 1 TO I
ENDDO
COUNT FOR TTYPE = " " TO NEMPTY
@ ROW + 1,5 SAY "Empty" + STR(NEMPTY,4)
WAIT
RETURN

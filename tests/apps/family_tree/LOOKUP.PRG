* LOOKUP.PRG -- every person of one family name, in name order
ERASE
ACCEPT "Family name " TO wanted
STORE !(TRIM(wanted)) TO wanted
SET INDEX TO NAME
FIND &wanted
IF # = 0
  ? "No one by the name " + wanted
ELSE
  STORE 0 TO found
  DO WHILE $(!(LAST:NAME),1,LEN(wanted)) = wanted .AND. .NOT. EOF
    STORE found + 1 TO found
    STORE STR(BIRTH:DATE,8) TO born
    ? REF:NO, TRIM(FIRST:NAME) + " " + TRIM(LAST:NAME), ;
      $(born,5,2) + "/" + $(born,7,2) + "/" + $(born,1,4)
    SKIP
  ENDDO
  ? STR(found,3) + " found"
ENDIF
SET INDEX TO NAME, REF, FATHER
WAIT
RETURN

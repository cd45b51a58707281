* CHILDREN.PRG -- the children of one father, eldest first
ERASE
ACCEPT "Reference number of the father " TO parent
SET INDEX TO REF
FIND &parent
IF EOF
  ? "No person " + parent
ELSE
  STORE TRIM(FIRST:NAME) + " " + TRIM(LAST:NAME) TO pname
  SET INDEX TO FATHER
  FIND &parent
  IF # = 0
    ? pname + " has no children on file"
  ELSE
    ? "Children of " + pname
    STORE 0 TO kids
    DO WHILE FATHER:REF = parent .AND. .NOT. EOF
      STORE kids + 1 TO kids
      ? STR(kids,2) + ". " + FIRST:NAME, INT(BIRTH:DATE / 10000)
      SKIP
    ENDDO
  ENDIF
ENDIF
SET INDEX TO NAME, REF, FATHER
WAIT
RETURN

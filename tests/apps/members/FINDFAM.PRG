* FINDFAM.PRG -- a family by the start of its name; its phone edited
ERASE
ACCEPT "Family name " TO lastname
STORE TRIM(lastname) TO lastname
SET INDEX TO NAME, ZIPSORT
FIND &lastname
IF EOF
  @ 3,0 SAY "No family " + lastname
ELSE
  @ 3,0 SAY SALUTATE2
  @ 4,0 SAY STREET
  @ 5,0 SAY TRIM(CITY) + ", " + STATE + "  " + ZIP:CODE
  @ 7,0 SAY "Phone " GET PHONE PICTURE "(999)-999-9999"
  READ
  REPLACE COMMENT2 WITH "Last call - " + DATE()
ENDIF
WAIT
RETURN

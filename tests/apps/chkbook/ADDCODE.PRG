* ADDCODE.PRG -- a new code number and the name of the place it stands for
ERASE
STORE 0 TO XCODE
STORE "                         " TO XNAME
@ 5,5 SAY "Code number " GET XCODE PICTURE "999"
@ 6,5 SAY "Name        " GET XNAME
READ
STORE STR(XCODE,3) TO XKEY
FIND &XKEY
IF # <> 0
  @ 8,5 SAY "Code" + STR(XCODE,4) + " is " + TRIM(NAME)
  WAIT
  RETURN
ENDIF
APPEND BLANK
REPLACE CODE:NU WITH XCODE, NAME WITH XNAME
RETURN

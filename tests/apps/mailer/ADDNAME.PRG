* ADDNAME.PRG -- a name added; its zip must begin as the state's zips do
ERASE
APPEND BLANK
STORE "                    " TO last
STORE "                    " TO first
STORE 1 TO salute
@ 2,0 SAY "1 Mr  2 Mrs  3 Ms" GET salute PICTURE "9"
@ 3,0 SAY "Last name   " GET last
@ 4,0 SAY "First name  " GET first
@ 5,0 SAY "Street      " GET ADDR
@ 6,0 SAY "City        " GET CITY
@ 7,0 SAY "State       " GET STATE PICTURE "!!"
@ 8,0 SAY "Zip         " GET ZIP PICTURE "99999"
@ 9,0 SAY "Home phone  " GET HPHONE PICTURE "(999)999-9999"
READ
REPLACE TITLE WITH salute, NAME WITH last + first, ENT:DATE WITH DATE()
STORE STATE + $(ZIP,1,2) TO key
SELECT SECONDARY
FIND &key
STORE EOF TO unknown
SELECT PRIMARY
IF unknown
  REPLACE TAG4 WITH T
  @ 11,0 SAY "Zip " + TRIM(ZIP) + " is not in " + STATE
ELSE
  REPLACE TAG1 WITH T
  @ 11,0 SAY TRIM(first) + " " + TRIM(last) + " will get the letter"
ENDIF
WAIT
RETURN

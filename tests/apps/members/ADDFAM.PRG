* ADDFAM.PRG -- a new family on the entry screen; the salutations follow
ERASE
APPEND BLANK
@ 2,0 SAY "Last name   " GET LNAME
@ 3,0 SAY "Husband     " GET NAME1
@ 4,0 SAY "Wife        " GET NAME2
@ 5,0 SAY "Street      " GET STREET
@ 6,0 SAY "City        " GET CITY
@ 7,0 SAY "State       " GET STATE PICTURE "!!"
@ 8,0 SAY "Zip code    " GET ZIP:CODE PICTURE "99999-9999"
@ 9,0 SAY "Phone       " GET PHONE PICTURE "(999)-999-9999"
@ 10,0 SAY "Member?     " GET MEMBER
READ
IF LEN(TRIM(NAME2)) = 0
  REPLACE SALUTATE1 WITH NAME1
ELSE
  REPLACE SALUTATE1 WITH TRIM(NAME1) + " and " + NAME2
ENDIF
REPLACE SALUTATE2 WITH TRIM(SALUTATE1) + " and Family", DATE WITH DATE()
STORE TRIM(LNAME) TO lastname
@ 12,0 SAY "Added the " + lastname + " family as number " + STR(#,3)
WAIT
RETURN

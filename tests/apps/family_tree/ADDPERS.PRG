* ADDPERS.PRG -- a new person, entered on a form
ERASE
APPEND BLANK
@ 2,5 SAY "Reference  " GET REF:NO PICTURE "9999"
@ 3,5 SAY "Father     " GET FATHER:REF PICTURE "9999"
@ 4,5 SAY "Mother     " GET MOTHER:REF PICTURE "9999"
@ 5,5 SAY "First name " GET FIRST:NAME
@ 6,5 SAY "Last name  " GET LAST:NAME
@ 7,5 SAY "Born       " GET BIRTH:DATE PICTURE "99999999"
@ 8,5 SAY "Sex        " GET SEX PICTURE "!"
READ
? "Added as record", #
WAIT
RETURN

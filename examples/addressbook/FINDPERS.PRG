* Find by name through the index: the start of a name is enough. The name
* asked for is offered again next time, also after the program was left.
STORE lastname TO mname
ERASE
@ 1,0 SAY 'FIND BY NAME'
@ 3,0 SAY 'Name  ' GET mname PICTURE '!!!!!!!!!!!!!!!!!!!!'
READ
STORE mname TO lastname
STORE TRIM(mname) TO mkey
IF LEN(mkey) = 0
   RETURN
ENDIF
FIND &mkey
IF # = 0
   @ 5,0 SAY 'Nobody by that name.'
ELSE
   @ 5,0 SAY 'Name  ' + NAME
   @ 6,0 SAY 'Phone ' + PHONE
   @ 7,0 SAY 'City  ' + CITY
   @ 8,0 SAY 'Visits'
   @ 8,7 SAY VISITS
ENDIF
@ 10,0 SAY ' '
WAIT
RETURN

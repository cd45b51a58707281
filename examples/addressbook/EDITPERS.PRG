* Edit the current person. The fields go through memory variables and
* REPLACE, which keeps the name index up to date as READ on a field would not.
IF EOF .OR. # = 0
   ERASE
   @ 3,0 SAY 'Find a person first.'
   WAIT
   RETURN
ENDIF
STORE NAME TO mname
STORE PHONE TO mphone
STORE CITY TO mcity
STORE VISITS TO mvisits
ERASE
@ 1,0 SAY 'EDIT A PERSON'
DO GETPERS
IF LEN(TRIM(mname)) > 0
   REPLACE NAME WITH mname, PHONE WITH mphone, CITY WITH mcity, VISITS WITH mvisits
ENDIF
RETURN

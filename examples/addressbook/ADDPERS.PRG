* Add a person: the answers are taken into memory variables first, so that
* leaving the name blank adds nothing.
STORE '                    ' TO mname
STORE '            ' TO mphone
STORE '               ' TO mcity
STORE 0 TO mvisits
ERASE
@ 1,0 SAY 'ADD A PERSON'
DO GETPERS
IF LEN(TRIM(mname)) > 0
   APPEND BLANK
   REPLACE NAME WITH mname, PHONE WITH mphone, CITY WITH mcity, VISITS WITH mvisits
ENDIF
RETURN

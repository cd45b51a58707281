* The screen of one person, over the memory variables mname, mphone, mcity
* and mvisits; names are kept in capitals, so that FIND needs no case rule.
@ 3,0 SAY 'Name  ' GET mname PICTURE '!!!!!!!!!!!!!!!!!!!!'
@ 4,0 SAY 'Phone ' GET mphone PICTURE '999-999-9999'
@ 5,0 SAY 'City  ' GET mcity
@ 6,0 SAY 'Visits' GET mvisits PICTURE '999'
READ
RETURN

* ORDERS1.PRG -- every order of one customer, through the name index
ERASE
ACCEPT "Last name " TO mname
STORE !(TRIM(mname)) TO mname
FIND &mname
IF # = 0
  @ 3,0 SAY "No orders for " + mname
ELSE
  STORE 3 TO row
  STORE 0 TO mtotal
  DO WHILE !(TRIM(LNAME)) = mname .AND. .NOT. EOF
    @ row,0 SAY ORDER
    @ row,11 SAY TRIM(FNAME) + " " + LNAME
    @ row,50 SAY AMT PICTURE "$$,$$9.99"
    @ row,62 SAY SHIPPED
    STORE mtotal + AMT TO mtotal
    STORE row + 1 TO row
    SKIP
  ENDDO
  @ row,40 SAY "Total"
  @ row,50 SAY mtotal PICTURE "$$,$$9.99"
ENDIF
WAIT
RETURN

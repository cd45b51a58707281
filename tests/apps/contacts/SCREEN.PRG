* SCREEN.PRG -- the contact's screen; every key field can change on it
@ 2,0 SAY "First name " GET FNAME PICTURE "!!!!!!!!!!"
@ 3,0 SAY "Last name  " GET LNAME PICTURE "!!!!!!!!!!!!!!!!!!!!"
@ 4,0 SAY "Firm       " GET FIRM PICTURE "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
@ 5,0 SAY "Product    " GET PRODUCT PICTURE "!!!!!!!!!!!!!!!"
@ 6,0 SAY "Code       " GET CODE PICTURE "!!!!!!!!!!"
@ 7,0 SAY "Class      " GET CLASS PICTURE "!!!!!!!!!!"
@ 8,0 SAY "Category   " GET CATEGORY PICTURE "!!!!!!!!!!"
@ 9,0 SAY "Phone      " GET PHONE1 PICTURE "999-999-9999"
@ 10,0 SAY "Notes      " GET LINE1
READ
RETURN

* BUY.PRG -- an item found by the start of its name goes on the list
ERASE
ACCEPT "Item to buy" TO name
STORE !(TRIM(name)) TO name
FIND &name
IF EOF
  @ 3,0 SAY "No item " + name
ELSE
  @ 3,0 SAY "Item     " + ITEM
  @ 4,0 SAY "Aisle    " GET AISLE PICTURE "999"
  @ 5,0 SAY "Coupon   " GET COUPON PICTURE "99.99"
  @ 6,0 SAY "Comments " GET COMMENTS
  READ
  REPLACE BUY WITH T
ENDIF
WAIT
RETURN

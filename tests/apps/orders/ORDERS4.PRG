* ORDERS4.PRG -- an order shipped today, its back order cleared
ERASE
ACCEPT "Order number " TO mnum
STORE "         " + TRIM(mnum) TO mnum
STORE $(mnum, LEN(mnum) - 8, 9) TO mnum
LOCATE FOR ORDER = mnum
IF EOF
  ? "No order " + mnum
ELSE
  REPLACE SHIPPED WITH today, COMP WITH "Y", BACK WITH "N", DAYU WITH today
  @ 3,0 SAY "Shipped order " + ORDER + " of " + TRIM(LNAME)
  @ 4,0 SAY "Amount"
  @ 4,10 SAY AMT PICTURE "9,999.99"
ENDIF
WAIT
RETURN

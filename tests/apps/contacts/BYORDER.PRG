* BYORDER.PRG -- the contacts listed in the order of the index chosen
ERASE
ACCEPT "Order 1 name 2 firm 3 product 4 code 5 class 6 category 7 area" TO way
STORE "INDEX" + way TO master
SET INDEX TO &master
GO TOP
DO WHILE .NOT. EOF
  ? LNAME + $(FIRM,1,12) + $(PRODUCT,1,12) + CODE + CLASS + CATEGORY + $(PHONE1,1,3)
  SKIP
ENDDO
SET INDEX TO INDEX1, INDEX2, INDEX3, INDEX4, INDEX5, INDEX6, INDEX7
WAIT
RETURN

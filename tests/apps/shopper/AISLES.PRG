* AISLES.PRG -- the items to buy sorted by aisle, and the coupons summed
ERASE
SORT ON AISLE TO BYAISLE
USE BYAISLE
STORE "   " TO lastaisle
STORE 0 TO saved
DO WHILE .NOT. EOF
  IF BUY
    IF AISLE <> lastaisle
      STORE AISLE TO lastaisle
      ? "Aisle " + lastaisle
    ENDIF
    ? "   " + TRIM(ITEM)
    IF VAL(COUPON) > 0
      STORE saved + VAL(COUPON) TO saved
    ENDIF
  ENDIF
  SKIP
ENDDO
? "Coupons save " + STR(saved,6,2)
USE GBASE INDEX ITEMS
WAIT
RETURN

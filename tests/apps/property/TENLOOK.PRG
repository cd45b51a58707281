* TENLOOK.PRG -- a tenant found by building and unit code, with the
* building's address and where the rent is sent
ERASE
STORE "     " TO MCODE
@ 2,5 SAY "Building and unit " GET MCODE PICTURE "99999"
READ
FIND &MCODE
IF # = 0
  @ 4,5 SAY "No tenant " + MCODE
ELSE
  STORE $(BCODE,1,2) TO MBLD
  SELECT SECONDARY
  FIND &MBLD
  SELECT PRIMARY
  @ 4,5 SAY "Tenant   " + TRIM(TENANT)
  @ 5,5 SAY "Unit     " + TRIM(TUNIT) + ", " + TRIM(S.BADDR)
  @ 6,5 SAY "Rent"
  @ 6,14 SAY TRENT PICTURE "9,999.99"
  @ 7,5 SAY "Owing"
  @ 7,14 SAY TRENTD PICTURE "9,999.99"
  @ 8,5 SAY "Remit to " + TRIM(S.REMIT) + ", " + TRIM(S.REMITC)
ENDIF
WAIT
RETURN

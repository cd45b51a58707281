* POSTRENT.PRG -- every let unit owes its rent and charges once more;
* a unit with no tenancy type stands empty and is passed over
ERASE
GO TOP
STORE 0 TO NPOSTED
STORE 0.00 TO MPOSTED
DO WHILE .NOT. EOF
  IF TTYPE <> " "
    STORE TRENT + TRENTE + TRENTM TO MCHARGE
    REPLACE TRENTD WITH TRENTD + MCHARGE, POSTED WITH T
    STORE NPOSTED + 1 TO NPOSTED
    STORE MPOSTED + MCHARGE TO MPOSTED
  ENDIF
  SKIP
ENDDO
@ 2,5 SAY "Posted to " + STR(NPOSTED,3) + " tenants"
@ 3,5 SAY "Charged"
@ 3,15 SAY MPOSTED PICTURE "99,999.99"
WAIT
RETURN

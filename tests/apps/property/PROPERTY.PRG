* PROPERTY.PRG -- the tenants of the buildings: look-ups, the month's
* rent posted to what each owes, tenants to watch, the rent roll and
* the phone list
SET TALK OFF
SELECT SECONDARY
USE BUILD INDEX CODE
SELECT PRIMARY
USE TENANT INDEX CODEA
STORE T TO MORE
DO WHILE MORE
  ERASE
  @ 1,20 SAY "PROPERTY MANAGER"
  @ 3,20 SAY "R - Rebuild the tenant index"
  @ 4,20 SAY "T - Look up a tenant"
  @ 5,20 SAY "P - Post the month's rent"
  @ 6,20 SAY "W - Tenants to watch"
  @ 7,20 SAY "S - Rent roll"
  @ 8,20 SAY "N - Phone numbers"
  @ 9,20 SAY "Q - Quit"
  @ 10,20 SAY "Choice "
  WAIT TO CHOICE
  STORE !(CHOICE) TO CHOICE
  DO CASE
    CASE CHOICE = "R"
      REINDEX
    CASE CHOICE = "T"
      DO TENLOOK
    CASE CHOICE = "P"
      DO POSTRENT
    CASE CHOICE = "W"
      DO WATCH
    CASE CHOICE = "S"
      DO ROLL
    CASE CHOICE = "N"
      DO PHONES
    CASE CHOICE = "Q"
      STORE F TO MORE
  ENDCASE
ENDDO
USE
SELECT SECONDARY
USE
QUIT

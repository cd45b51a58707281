* DONATE.PRG -- congregation members and their envelope donations
SET TALK OFF
SELECT SECONDARY
USE DONATE INDEX DENV
SELECT PRIMARY
USE CONGRE INDEX NAME, CENV
STORE T TO going
DO WHILE going
  ERASE
  @ 2,20 SAY "CONGREGATION DONATIONS"
  @ 4,20 SAY "G - Give: record a donation"
  @ 5,20 SAY "T - Totals by member"
  @ 6,20 SAY "N - New member"
  @ 7,20 SAY "S - Summary of the gifts"
  @ 8,20 SAY "Q - Quit"
  WAIT TO pick
  DO CASE
    CASE !(pick) = "G"
      DO GIVE
    CASE !(pick) = "T"
      DO TOTALS
    CASE !(pick) = "N"
      DO NEWMEM
    CASE !(pick) = "S"
      DO SUMMARY
    CASE !(pick) = "Q"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

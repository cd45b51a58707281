* LETTERS.PRG -- the letter in LETTER.DBF, addressed to every tagged name
ERASE
SELECT SECONDARY
USE LETTER
SELECT PRIMARY
SET CONSOLE OFF
SET ALTERNATE TO LETTERS
SET ALTERNATE ON
STORE 0 TO sent
GO TOP
DO WHILE .NOT. EOF
  IF TAG1
    DO CASE
      CASE TITLE = 2
        STORE "Mrs." TO salute
      CASE TITLE = 3
        STORE "Ms." TO salute
      OTHERWISE
        STORE "Mr." TO salute
    ENDCASE
    ? salute + " " + TRIM($(NAME,21,20)) + " " + TRIM($(NAME,1,20))
    ? TRIM(ADDR)
    ? TRIM(CITY) + ", " + STATE + "  " + ZIP
    ?
    ? "Dear " + salute + " " + TRIM($(NAME,1,20)) + ":"
    ?
    SELECT SECONDARY
    GO TOP
    DO WHILE .NOT. EOF
      ? TRIM(LINE)
      SKIP
    ENDDO
    SELECT PRIMARY
    ? "----"
    STORE sent + 1 TO sent
  ENDIF
  SKIP
ENDDO
SET ALTERNATE OFF
SET ALTERNATE TO
SET CONSOLE ON
SELECT SECONDARY
USE ZIPS INDEX ZIPS
SELECT PRIMARY
? STR(sent,3) + " letters written"
WAIT
RETURN

* LIBRARY.PRG -- articles and books cross-referenced by keyword
SET TALK OFF
SELECT SECONDARY
USE KEYWORDS INDEX KEYWORDS
SELECT PRIMARY
USE LIBRARY INDEX AUTHORS, DATES
STORE T TO going
DO WHILE going
  ERASE
  @ 2,22 SAY "LIBRARY CROSS-REFERENCE"
  @ 4,20 SAY "K - Articles on a keyword"
  @ 5,20 SAY "Y - Articles of a year"
  @ 6,20 SAY "B - Abstract of an article"
  @ 7,20 SAY "N - New article"
  @ 8,20 SAY "Q - Quit"
  WAIT TO pick
  STORE !(pick) TO pick
  DO CASE
    CASE pick = "K"
      DO ONWORD
    CASE pick = "Y"
      ERASE
      ACCEPT "Year (two digits)" TO year
      SET INDEX TO DATES, AUTHORS
      FIND &year
      DO WHILE $(DATE,7,2) = year .AND. .NOT. EOF
        ? DATE + "  " + TRIM(TITLE)
        SKIP
      ENDDO
      SET INDEX TO AUTHORS, DATES
      WAIT
    CASE pick = "B"
      ERASE
      ACCEPT "Author" TO who
      FIND &who
      IF EOF
        ? "No author " + who
      ELSE
        ? TRIM(TITLE) + ", " + TRIM(PUB) + " " + DATE + ", pages " + TRIM(PAGES)
        STORE 1 TO at
        DO WHILE at <= LEN(TRIM(ABSTRACT))
          ? $(ABSTRACT, at, 60)
          STORE at + 60 TO at
        ENDDO
      ENDIF
      WAIT
    CASE pick = "N"
      DO NEWART
    CASE pick = "Q"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

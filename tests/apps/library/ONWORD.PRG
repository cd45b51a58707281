* ONWORD.PRG -- the articles whose keyword list holds the keyword asked for
ERASE
ACCEPT "Keyword" TO word
STORE !(TRIM(word)) TO word
SELECT SECONDARY
FIND &word
IF EOF
  SELECT PRIMARY
  ? "No keyword " + word
ELSE
  STORE KEYNO TO uses
  STORE " " + TRIM(KEYWORD) + "," TO word
  SELECT PRIMARY
  STORE 0 TO found
  LOCATE FOR word $ KEYWORDS
  DO WHILE .NOT. EOF
    ? TRIM(AUTHOR) + ": " + TRIM(TITLE)
    STORE found + 1 TO found
    CONTINUE
  ENDDO
  ? "Listed " + STR(found,2) + " of " + STR(uses,2)
ENDIF
WAIT
RETURN

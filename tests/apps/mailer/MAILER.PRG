* MAILER.PRG -- the mailing list: names checked against the zip table,
* form letters to a text file, the zip prefixes of a state, a phone list
SET TALK OFF
SELECT SECONDARY
USE ZIPS INDEX ZIPS
SELECT PRIMARY
USE MAIL65
STORE T TO going
DO WHILE going
  ERASE
  @ 2,22 SAY "THE MAILING LIST"
  @ 4,20 SAY "1 - Add a name"
  @ 5,20 SAY "2 - Form letters to LETTERS.TXT"
  @ 6,20 SAY "3 - Zip prefixes of a state"
  @ 7,20 SAY "4 - Phone list"
  @ 8,20 SAY "0 - Quit"
  WAIT TO pick
  DO CASE
    CASE pick = "1"
      DO ADDNAME
    CASE pick = "2"
      DO LETTERS
    CASE pick = "3"
      ERASE
      ACCEPT "State" TO st
      STORE !(st) TO st
      SELECT SECONDARY
      FIND &st
      STORE 0 TO prefixes
      ? "Zip codes of " + st + " begin"
      DO WHILE $(STATE:ZIP,1,2) = st .AND. .NOT. EOF
        ?? " " + $(STATE:ZIP,3,2)
        STORE prefixes + 1 TO prefixes
        SKIP
      ENDDO
      SELECT PRIMARY
      ? STR(prefixes,2) + " prefixes"
      WAIT
    CASE pick = "4"
      ERASE
      INDEX ON NAME TO NAMES
      GO TOP
      DO WHILE .NOT. EOF
        ? TRIM($(NAME,21,20)) + " " + TRIM($(NAME,1,20)), HPHONE
        SKIP
      ENDDO
      SET INDEX TO
      WAIT
    CASE pick = "0"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

* MEMBERS.PRG -- parish membership: families, lists, labels
SET TALK OFF
SET BELL OFF
STORE " " TO lastname
IF FILE("LASTNAME.MEM")
  RESTORE FROM LASTNAME
ENDIF
USE MAILLIST INDEX NAME, ZIPSORT
STORE "Y" TO more
DO WHILE more = "Y"
  ERASE
  @ 1,25 SAY "PARISH MEMBERSHIP"
  @ 2,25 SAY "Last looked for: " + lastname
  @ 4,20 SAY "A - Add a family"
  @ 5,20 SAY "F - Find a family and change its phone"
  @ 6,20 SAY "P - Phone list"
  @ 7,20 SAY "Z - Address report by zip code, printed"
  @ 8,20 SAY "L - Mailing labels, printed"
  @ 9,20 SAY "C - Count the members"
  @ 10,20 SAY "R - Remove a family"
  @ 11,20 SAY "X - Exit"
  STORE " " TO pick
  @ 13,20 SAY "Which? " GET pick PICTURE "!"
  READ
  DO CASE
    CASE pick = "A"
      DO ADDFAM
    CASE pick = "F"
      DO FINDFAM
    CASE pick = "P"
      ERASE
      SET INDEX TO NAME, ZIPSORT
      REPORT FORM PHONE
      WAIT
    CASE pick = "Z"
      ERASE
      SET INDEX TO ZIPSORT, NAME
      REPORT FORM ADDRESS TO PRINT
      SET INDEX TO NAME, ZIPSORT
    CASE pick = "L"
      DO LABELS
    CASE pick = "C"
      DO COUNTS
    CASE pick = "R"
      DO REMOVE
    CASE pick = "X"
      STORE "N" TO more
  ENDCASE
ENDDO
USE
SAVE TO LASTNAME
QUIT

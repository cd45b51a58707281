* VIDEO.PRG -- the home videotape log: programs, tapes, time left, labels
SET TALK OFF
* The title index shipped with the log is older than the log itself.
USE VIDEOLOG
INDEX ON TITLE TO VIDEOLOG
USE VIDEOLOG INDEX VIDTITLE, VIDTAPE, VIDEOLOG
STORE T TO going
DO WHILE going
  ERASE
  @ 2,25 SAY "VIDEOTAPE LOG"
  @ 4,20 SAY "A - Add a program"
  @ 5,20 SAY "T - What is on a tape"
  @ 6,20 SAY "F - Find a title"
  @ 7,20 SAY "L - Tape labels"
  @ 8,20 SAY "D - Delete a title"
  @ 9,20 SAY "Q - Quit"
  WAIT TO pick
  STORE !(pick) TO pick
  DO CASE
    CASE pick = "A"
      DO ADDPROG
    CASE pick = "T"
      ERASE
      STORE 0 TO tapeno
      @ 2,0 SAY "Tape number" GET tapeno PICTURE "999"
      READ
      DO ONTAPE
      WAIT
    CASE pick = "F"
      ERASE
      ACCEPT "Title" TO name
      STORE TRIM(name) TO name
      SET INDEX TO VIDTITLE, VIDTAPE, VIDEOLOG
      FIND &name
      IF EOF
        ? "Not in the log: " + name
      ELSE
        ? TRIM(TITLE) + " is on tape " + STR(TAPE,3) + " at " + INDEXSTRT
      ENDIF
      WAIT
    CASE pick = "L"
      DO LABELS
    CASE pick = "D"
      ERASE
      ACCEPT "Title to delete" TO name
      STORE TRIM(name) TO name
      SET INDEX TO VIDTITLE, VIDTAPE, VIDEOLOG
      FIND &name
      IF .NOT. EOF
        DELETE
        PACK
      ENDIF
      COUNT TO left
      ? STR(left,3) + " programs in the log"
      WAIT
    CASE pick = "Q"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

* TREE.PRG -- family tree explorer over PERSONS and STORIES
SET TALK OFF
SET BELL OFF
USE PERSONS INDEX NAME, REF, FATHER
SELECT SECONDARY
USE STORIES INDEX STORYREF
SELECT PRIMARY
STORE T TO going
DO WHILE going
  ERASE
  @ 2,25 SAY "FAMILY TREE EXPLORER"
  @ 4,20 SAY "1 - Look up a family name"
  @ 5,20 SAY "2 - Children of a person"
  @ 6,20 SAY "3 - Stories of a person"
  @ 7,20 SAY "4 - Count by century"
  @ 8,20 SAY "5 - Add a person"
  @ 9,20 SAY "0 - Quit"
  @ 11,20 SAY "Your choice "
  WAIT TO choice
  DO CASE
    CASE choice = "1"
      DO LOOKUP
    CASE choice = "2"
      DO CHILDREN
    CASE choice = "3"
      DO STORIES
    CASE choice = "4"
      DO CENTURY
    CASE choice = "5"
      DO ADDPERS
    CASE choice = "0"
      STORE F TO going
  ENDCASE
ENDDO
USE
SELECT SECONDARY
USE
QUIT

* The address book: a menu over PEOPLE.DBF, kept in name order by NAMES.NDX.
* The first run creates the database from the description in STRUCT.DBF
* (and the index, also when it was lost);
* the last name looked for is kept in BOOK.MEM from one run to the next.
SET TALK OFF
IF .NOT. FILE('PEOPLE.DBF')
   IF .NOT. FILE('STRUCT.DBF')
      ? 'STRUCT.DBF, the description of the address book, is missing.'
      QUIT
   ENDIF
   CREATE PEOPLE FROM STRUCT
ENDIF
IF .NOT. FILE('NAMES.NDX')
   USE PEOPLE
   INDEX ON NAME TO NAMES
ENDIF
USE PEOPLE INDEX NAMES
STORE '                    ' TO lastname
IF FILE('BOOK.MEM')
   RESTORE FROM BOOK ADDITIVE
ENDIF
STORE ' ' TO choice
DO WHILE choice <> 'Q'
   ERASE
   @ 1,0 SAY 'ADDRESS BOOK'
   IF .NOT. EOF .AND. # > 0
      @ 1,40 SAY 'Found: ' + TRIM(NAME)
   ENDIF
   @ 3,5 SAY '1  Add a person'
   @ 4,5 SAY '2  Edit the person found'
   @ 5,5 SAY '3  Find by name'
   @ 6,5 SAY '4  List everyone'
   @ 7,5 SAY '5  Report'
   @ 8,5 SAY 'Q  Quit'
   STORE ' ' TO choice
   @ 10,5 SAY 'Choice' GET choice PICTURE '!'
   READ
   DO CASE
      CASE choice = '1'
         DO ADDPERS
      CASE choice = '2'
         DO EDITPERS
      CASE choice = '3'
         DO FINDPERS
      CASE choice = '4'
         DO LISTPERS
      CASE choice = '5'
         ERASE
         REPORT FORM PEOPLE
         WAIT
   ENDCASE
ENDDO
SAVE TO BOOK ALL LIKE last*
USE
ERASE
QUIT

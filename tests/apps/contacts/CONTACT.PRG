* CONTACT.PRG -- sales contacts kept in order seven ways
SET TALK OFF
USE CONTACT INDEX INDEX1, INDEX2, INDEX3, INDEX4, INDEX5, INDEX6, INDEX7
STORE T TO going
DO WHILE going
  ERASE
  @ 2,25 SAY "CONTACT TRACKER"
  @ 4,20 SAY "1 - New contact"
  @ 5,20 SAY "2 - Change a contact"
  @ 6,20 SAY "3 - Contacts by a chosen order"
  @ 7,20 SAY "4 - Contacts to call back"
  @ 8,20 SAY "5 - Drop a contact"
  @ 9,20 SAY "0 - Quit"
  WAIT TO pick
  DO CASE
    CASE pick = "1"
      ERASE
      APPEND BLANK
      DO SCREEN
      REPLACE DATE WITH DATE(), UPDATE WITH T
      @ 20,0 SAY "Contact " + STR(#,3) + " added"
      WAIT
    CASE pick = "2"
      ERASE
      ACCEPT "Last name" TO who
      STORE !(TRIM(who)) TO who
      SET INDEX TO INDEX1, INDEX2, INDEX3, INDEX4, INDEX5, INDEX6, INDEX7
      FIND &who
      IF EOF
        ? "No contact " + who
      ELSE
        DO SCREEN
        REPLACE UPDATE WITH F
      ENDIF
      WAIT
    CASE pick = "3"
      DO BYORDER
    CASE pick = "4"
      ERASE
      COUNT FOR UPDATE TO due
      ? STR(due,3) + " to call back"
      LOCATE FOR UPDATE
      DO WHILE .NOT. EOF
        ? TRIM(FNAME) + " " + TRIM(LNAME) + " " + PHONE1
        CONTINUE
      ENDDO
      WAIT
    CASE pick = "5"
      ERASE
      ACCEPT "Last name" TO who
      STORE !(TRIM(who)) TO who
      FIND &who
      IF .NOT. EOF
        DELETE
        PACK
      ENDIF
      COUNT TO left
      ? STR(left,3) + " contacts"
      WAIT
    CASE pick = "0"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

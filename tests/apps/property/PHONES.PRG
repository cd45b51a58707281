* PHONES.PRG -- the phone list: a name added on a form, a name found by the
* start of its upper-case key and removed, the list by name and by zip
USE PHONE INDEX PHONE
ERASE
STORE " " TO PCHOICE
@ 2,5 SAY "A - Add, R - Remove, L - List " GET PCHOICE PICTURE "!"
READ
DO CASE
  CASE PCHOICE = "A"
    APPEND BLANK
    @ 4,5 SAY "Name   " GET NAME
    @ 5,5 SAY "Office " GET OFFPHONE PICTURE "(999) 999-9999"
    @ 6,5 SAY "City   " GET CITY
    @ 7,5 SAY "State  " GET STATE PICTURE "!!"
    @ 8,5 SAY "Zip    " GET ZIP PICTURE "99999"
    READ
  CASE PCHOICE = "R"
    STORE "          " TO PNAME
    @ 4,5 SAY "Name begins " GET PNAME
    READ
    STORE !(TRIM(PNAME)) TO PNAME
    FIND &PNAME
    IF # = 0
      @ 6,5 SAY "Not in the list"
    ELSE
      @ 6,5 SAY "Removed " + TRIM(NAME)
      DELETE
      PACK
    ENDIF
    WAIT
  CASE PCHOICE = "L"
    INDEX ON ZIP TO PHONEZIP
    SET INDEX TO PHONE
    STORE 4 TO ROW
    GO TOP
    DO WHILE .NOT. EOF
      @ ROW,5 SAY $(NAME,1,24) + OFFPHONE
      STORE ROW + 1 TO ROW
      SKIP
    ENDDO
    SET INDEX TO PHONEZIP
    STORE ROW + 1 TO ROW
    GO TOP
    DO WHILE .NOT. EOF
      @ ROW,5 SAY ZIP + " " + TRIM(CITY) + ", " + STATE
      STORE ROW + 1 TO ROW
      SKIP
    ENDDO
    WAIT
ENDCASE
USE TENANT INDEX CODEA
RETURN

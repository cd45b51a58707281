* SHOPPER.PRG -- the grocery list: items to buy, their aisles, the stores
SET TALK OFF
RESTORE FROM GRAPHICS
USE GBASE
IF FILE("ITEMS.NDX")
  SET INDEX TO ITEMS
ELSE
  INDEX ON ITEM TO ITEMS
ENDIF
STORE T TO going
DO WHILE going
  ERASE
  @ 1,10 SAY GR:LTC + $(GR:LINE,1,40) + GR:RTC
  @ 2,10 SAY GR:VERT + "       GROCERY SHOPPER                  " + GR:VERT
  @ 3,10 SAY GR:LBC + $(GR:LINE,1,40) + GR:RBC
  @ 5,12 SAY "B - Buy an item"
  @ 6,12 SAY "A - Add an item"
  @ 7,12 SAY "L - List what to buy"
  @ 8,12 SAY "S - What to buy, aisle by aisle"
  @ 9,12 SAY "R - Remove an item"
  @ 10,12 SAY "N - New store"
  @ 11,12 SAY "Q - Quit"
  STORE " " TO pick
  @ 13,12 SAY "Which? " GET pick PICTURE "!"
  READ
  DO CASE
    CASE pick = "B"
      DO BUY
    CASE pick = "A"
      ERASE
      APPEND BLANK
      @ 2,0 SAY "Item    " GET ITEM PICTURE "!!!!!!!!!!!!!!!!!!!!"
      @ 3,0 SAY "Aisle   " GET AISLE
      READ
      @ 5,0 SAY TRIM(ITEM) + " is item " + STR(#,3)
      WAIT
    CASE pick = "L"
      ERASE
      COUNT FOR BUY TO wanted
      REPORT FORM STANDARD FOR BUY
      ? "Items to buy:" + STR(wanted,4)
      WAIT
    CASE pick = "S"
      DO AISLES
    CASE pick = "R"
      ERASE
      ACCEPT "Remove which item" TO name
      STORE !(TRIM(name)) TO name
      FIND &name
      IF EOF
        ? "No " + name
      ELSE
        DELETE
        PACK
        COUNT TO left
        ? "Removed " + name + ", " + STR(left,3) + " items left"
      ENDIF
      WAIT
    CASE pick = "N"
      ERASE
      SELECT SECONDARY
      USE STORES
      APPEND BLANK
      @ 2,0 SAY "Store number" GET STORENO
      @ 3,0 SAY "Store name  " GET STORENAME
      READ
      COUNT TO stores
      USE
      SELECT PRIMARY
      ? STR(stores,2) + " stores"
      WAIT
    CASE pick = "Q"
      STORE F TO going
  ENDCASE
ENDDO
QUIT

* REMOVE.PRG -- a family found by name leaves the list for good
ERASE
ACCEPT "Family to remove " TO gone
STORE TRIM(gone) TO gone
SET INDEX TO NAME, ZIPSORT
FIND &gone
IF EOF
  ? "No family " + gone
ELSE
  DELETE
  PACK
  COUNT TO left
  ? "Removed " + gone + ", " + STR(left,3) + " families left"
ENDIF
WAIT
RETURN

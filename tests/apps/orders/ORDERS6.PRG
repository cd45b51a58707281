* ORDERS6.PRG -- finished orders under ten dollars leave the file
ERASE
DELETE FOR COMP = "Y" .AND. AMT < 10
COUNT FOR * TO gone
PACK
COUNT TO left
? STR(gone,3) + " orders removed, " + STR(left,3) + " left"
WAIT
RETURN

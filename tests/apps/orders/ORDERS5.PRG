* ORDERS5.PRG -- the order list in name order on the printer
ERASE
? "Printing the order list"
REPORT FORM SIG-M TO PRINT
? "Done"
WAIT
RETURN

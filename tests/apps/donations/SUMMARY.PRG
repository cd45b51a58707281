* SUMMARY.PRG -- the gifts counted and summed, and the special appeals
ERASE
SELECT SECONDARY
COUNT TO gifts
SUM AMOUNT TO total
COUNT FOR "special" $ DONATION TO special
SUM AMOUNT FOR "special" $ DONATION TO spectotal
LOCATE FOR AMOUNT > 50
STORE STR(ENV:NO,4) TO biggest
SELECT PRIMARY
? "Gifts " + STR(gifts,3)
? "Total " + STR(total,9,2)
? "Special " + STR(special,3) + STR(spectotal,9,2)
? "First over 50 from envelope" + biggest
WAIT
RETURN

* CENTURY.PRG -- how many were born and died in each century
ERASE
STORE 1000 TO year
DO WHILE year < 1200
  STORE year * 10000 TO low
  STORE low + 1000000 TO high
  COUNT FOR BIRTH:DATE >= low .AND. BIRTH:DATE < high TO born
  COUNT FOR DEATH:DATE >= low .AND. DEATH:DATE < high .AND. SEX = "f" TO women
  ? STR(year,4) + "s:", born, "born,", women, "women died"
  STORE year + 100 TO year
ENDDO
SUM BIRTH:DATE / 10000 TO total FOR SEX = "m"
COUNT FOR SEX = "m" TO men
? "Mean birth year of the men", INT(total / men)
WAIT
RETURN

* NEWART.PRG -- a new article; each of its keywords is counted in KEYWORDS
ERASE
APPEND BLANK
@ 2,0 SAY "Author   " GET AUTHOR
@ 3,0 SAY "Title    " GET TITLE
@ 4,0 SAY "Published" GET PUB
@ 5,0 SAY "Date     " GET DATE PICTURE "99/99/99"
@ 6,0 SAY "Pages    " GET PAGES
@ 7,0 SAY "Keywords " GET KEYWORDS PICTURE "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
READ
STORE TRIM(KEYWORDS) TO rest
STORE 0 TO added
DO WHILE "," $ rest
  STORE @(",", rest) TO comma
  STORE $(rest, 1, comma - 1) TO word
  DO WHILE $(word, 1, 1) = " " .AND. LEN(word) > 1
    STORE $(word, 2, LEN(word) - 1) TO word
  ENDDO
  IF comma = LEN(rest)
    STORE " " TO rest
  ELSE
    STORE $(rest, comma + 1, LEN(rest) - comma) TO rest
  ENDIF
  SELECT SECONDARY
  FIND &word
  IF EOF
    APPEND BLANK
    REPLACE KEYWORD WITH word, KEYNO WITH 1
    STORE added + 1 TO added
  ELSE
    REPLACE KEYNO WITH KEYNO + 1
  ENDIF
  SELECT PRIMARY
ENDDO
? "Article " + STR(#,3) + ", new keywords " + STR(added,2)
WAIT
RETURN

# Writes OUTPUT, a C++ source that holds the bytes of the string tables EN and JA:
#   cmake -DEN=en.txt -DJA=ja.txt -DOUTPUT=StringTableData.cpp -P EmbedStrings.cmake
function(embed var file out)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  set(${out} "extern const char ${var}[];\nextern const unsigned long ${var}Size;\nconst char ${var}[] = {\n${body}0};\nconst unsigned long ${var}Size = ${bytes};\n" PARENT_SCOPE)
endfunction()

embed(kStringTableEn ${EN} en)
embed(kStringTableJa ${JA} ja)
file(WRITE ${OUTPUT}.tmp "// Generated from resources/strings; do not edit.\n${en}${ja}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

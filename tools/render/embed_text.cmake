# Writes a text file into a header as one string constant:
#   cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=IDENTIFIER -P embed_text.cmake
file(READ "${INPUT}" text)
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
  "#pragma once\n\n// Generated at build time from ${source}.\nnamespace veyra::render {\n"
  "inline constexpr const char ${NAME}[] = R\"veyra_text(${text})veyra_text\";\n}\n")

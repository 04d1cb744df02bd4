# cmake -DPAGE=page.html -DWORKER=chess_worker.js -DOUTPUT=chess.html -P make_page.cmake: writes
# the page with the worker's script in the place of @WORKER_SCRIPT@.
file(READ "${PAGE}" page)
file(READ "${WORKER}" worker)
# The script sits inside a <script> element, which its own text must not close.
string(FIND "${worker}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${WORKER} holds the text </script and cannot go inside the page")
endif()
string(REPLACE "@WORKER_SCRIPT@" "${worker}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")

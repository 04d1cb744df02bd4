# cmake -DSOURCE=FILE -DTARGET=FILE -P copy_if_absent.cmake: copies SOURCE to TARGET unless TARGET
# exists already, so that settings the player has saved are kept.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()

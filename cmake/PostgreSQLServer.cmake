# The development headers of the installed PostgreSQL server
# (postgresql-server-dev-15, installed by tools/install-deps.sh at the
# server's own version), for the server modules of platform/pgextensions.
# The pg_config of the newest server under /usr/lib/postgresql is asked, the
# server the test clusters run (tools/pgtestcluster.sh takes the same one).
# Sets QZ_PG_SERVER_INCLUDE_DIR and QZ_PG_SERVER_VERSION.

file(GLOB _qz_pg_configs "/usr/lib/postgresql/*/bin/pg_config")
list(SORT _qz_pg_configs COMPARE NATURAL)
list(POP_BACK _qz_pg_configs QZ_PG_CONFIG)
if(NOT QZ_PG_CONFIG)
  find_program(QZ_PG_CONFIG pg_config)
endif()
if(NOT QZ_PG_CONFIG)
  message(FATAL_ERROR "no pg_config of a PostgreSQL server: run tools/install-deps.sh")
endif()
execute_process(COMMAND "${QZ_PG_CONFIG}" --includedir-server OUTPUT_VARIABLE QZ_PG_SERVER_INCLUDE_DIR
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${QZ_PG_CONFIG}" --version OUTPUT_VARIABLE QZ_PG_SERVER_VERSION
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "${QZ_PG_SERVER_INCLUDE_DIR}/postgres.h")
  message(FATAL_ERROR "${QZ_PG_SERVER_VERSION}: no server headers in ${QZ_PG_SERVER_INCLUDE_DIR} "
    "(package postgresql-server-dev-15): run tools/install-deps.sh")
endif()

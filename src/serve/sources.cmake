target_sources(quarn_serve PRIVATE
    serve/listen_address.cpp
    serve/privileges.cpp
    serve/server.cpp
    serve/web_files.cpp
)

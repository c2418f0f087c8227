target_sources(quarn_serve PRIVATE
    serve/classroom_files.cpp
    serve/event_log.cpp
    serve/form_text.cpp
    serve/http_session.cpp
    serve/json.cpp
    serve/listen_address.cpp
    serve/listener.cpp
    serve/live_host.cpp
    serve/privileges.cpp
    serve/routes.cpp
    serve/server.cpp
    serve/spawner.cpp
    serve/status_datagram.cpp
    serve/teacher_actions.cpp
    serve/teacher_key.cpp
    serve/web_files.cpp
)

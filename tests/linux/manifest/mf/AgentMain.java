package mf;

public class AgentMain {
    public static void main(String[] args) {
        System.out.println("main, the agent saw it load: " + Agent.sawMain);
    }
}
